#version 450 compatibility
layout(location = 0) uniform vec3 u_sunDirection;
layout(location = 1) uniform vec3 u_sunLuminance;
layout(location = 2) uniform vec3 u_skyLuminance;
uniform sampler2D u_texture;
uniform vec4 u_color;
uniform float u_fullyLit;
in vec3 v_normal;
in vec2 v_uv;
out vec4 fragColor;

void main()
{
    vec3 normal = length(v_normal) > 0.0 ? normalize(v_normal) : vec3(0.0, 0.0, 1.0);
    float sun = max(dot(normal, normalize(u_sunDirection)), 0.0);
    vec3 light = mix(u_skyLuminance + u_sunLuminance * sun, vec3(1.0), u_fullyLit);
    vec4 albedo = texture(u_texture, v_uv) * u_color;
    fragColor = vec4(albedo.rgb * light, albedo.a);
}
