#version 450 compatibility
// A tinted pane that grows more opaque and brighter at grazing angles.
layout(location = 0) uniform vec3 u_sunDirection;
layout(location = 1) uniform vec3 u_sunLuminance;
layout(location = 2) uniform vec3 u_skyLuminance;
uniform vec3 u_eyePosition;
uniform vec4 u_color;
uniform float u_opacity;
in vec3 v_normal;
in vec3 v_world;
out vec4 fragColor;

void main()
{
    vec3 normal = length(v_normal) > 0.0 ? normalize(v_normal) : vec3(0.0, 0.0, 1.0);
    vec3 toEye = normalize(u_eyePosition - v_world);
    float facing = abs(dot(normal, toEye));
    float fresnel = pow(1.0 - facing, 3.0);
    vec3 reflection = u_skyLuminance + u_sunLuminance * pow(max(dot(reflect(-toEye, normal),
                                                                normalize(u_sunDirection)), 0.0), 32.0);
    vec3 colour = mix(u_color.rgb, reflection, fresnel);
    fragColor = vec4(colour, clamp(u_opacity + fresnel, 0.0, 1.0) * u_color.a);
}
