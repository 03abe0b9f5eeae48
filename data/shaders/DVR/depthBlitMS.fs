#version 450 compatibility
// depthBlit.fs for a multisampled scene depth: the nearest of the pixel's samples.
in vec2 v_uv;
out vec4 fragColor;

uniform sampler2DMS u_texture;
uniform vec2 u_size;
uniform mat4 u_IWV;
uniform mat4 u_IP;

void main()
{
    ivec2 pixel = clamp(ivec2((v_uv * 0.5 + 0.5) * u_size), ivec2(0), ivec2(u_size) - 1);
    // As depthBlit.fs: no depth bound or no scene leaves the rays unlimited; a depth of 0
    // stops them at the near plane.
    if (textureSize(u_texture).x == 0)
    {
        fragColor = vec4(1e30);
        return;
    }
    float depth = 1.0;
    for (int s = 0; s < textureSamples(u_texture); ++s)
        depth = min(depth, texelFetch(u_texture, pixel, s).r);
    if (depth >= 1.0)
    {
        fragColor = vec4(1e30);
        return;
    }
    vec4 view = u_IP * vec4(v_uv, depth * 2.0 - 1.0, 1.0);
    vec3 surface = (u_IWV * vec4(view.xyz / view.w, 1.0)).xyz;
    fragColor = vec4(distance(surface, u_IWV[3].xyz));
}
