#version 450 compatibility
// Sun and sky light on a flat colour: the model's material colour (linear) times the
// instance's colour, which owners use as a tint or a brightness; "fully lit" shows the
// colour as given.
layout(location = 0) uniform vec3 u_sunDirection;
layout(location = 1) uniform vec3 u_sunLuminance;
layout(location = 2) uniform vec3 u_skyLuminance;
uniform float u_fullyLit;
uniform vec4 u_materialColor;
in vec3 v_normal;
in vec4 v_color;
out vec4 fragColor;

void main()
{
    vec3 normal = length(v_normal) > 0.0 ? normalize(v_normal) : vec3(0.0, 0.0, 1.0);
    float sun = max(dot(normal, normalize(u_sunDirection)), 0.0);
    vec3 light = mix(u_skyLuminance + u_sunLuminance * sun, vec3(1.0), u_fullyLit);
    vec4 colour = v_color * u_materialColor;
    fragColor = vec4(colour.rgb * light, colour.a);
}
