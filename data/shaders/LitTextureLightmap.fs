#version 450 compatibility
// Baked light: the lightmap (unit 1) multiplies the texture (unit 0).
uniform sampler2D u_texture;
uniform sampler2D u_lightmap;
uniform vec4 u_color;
uniform float u_lightmapStrength;
in vec2 v_uv;
in vec2 v_uv2;
out vec4 fragColor;

void main()
{
    vec4 albedo = texture(u_texture, v_uv) * u_color;
    vec3 light = mix(vec3(1.0), texture(u_lightmap, v_uv2).rgb, u_lightmapStrength);
    fragColor = vec4(albedo.rgb * light, albedo.a);
}
