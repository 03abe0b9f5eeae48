#version 450 compatibility
// Writes the distance from the eye to the scene surface, in the units of the volume
// (u_IWV = inverse of view x volume), which the volume pass compares with its rays.
in vec2 v_uv;
out vec4 fragColor;

uniform sampler2D u_texture;
uniform vec2 u_size;
uniform mat4 u_IWV;
uniform mat4 u_IP;

void main()
{
    ivec2 pixel = clamp(ivec2((v_uv * 0.5 + 0.5) * u_size), ivec2(0), ivec2(u_size) - 1);
    // No depth bound, or no scene at the pixel, leaves the rays unlimited. A depth of 0
    // is a surface on the near plane (panels drawn in front of everything): the rays
    // stop there.
    if (textureSize(u_texture, 0).x == 0)
    {
        fragColor = vec4(1e30);
        return;
    }
    float depth = texelFetch(u_texture, pixel, 0).r;
    if (depth >= 1.0)
    {
        fragColor = vec4(1e30);
        return;
    }
    vec4 view = u_IP * vec4(v_uv, depth * 2.0 - 1.0, 1.0);
    vec3 surface = (u_IWV * vec4(view.xyz / view.w, 1.0)).xyz;
    fragColor = vec4(distance(surface, u_IWV[3].xyz));
}
