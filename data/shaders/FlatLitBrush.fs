#version 450 compatibility
// The brush lit by a sun and the sky: the stroke's colour (sRGB) made linear, half the sky
// everywhere and the sun on the side that faces it. Both faces of a band are lit as the
// one that faces the viewer.
in vec3 g_pos;
in vec3 g_normal;
in vec4 g_color;
uniform vec3 u_sunDirection;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;
uniform vec4 u_eyePosition;
out vec4 fragColor;

vec3 Linear(vec3 c)
{
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}

void main()
{
    vec3 n = normalize(g_normal);
    if (dot(n, u_eyePosition.xyz - g_pos) < 0.0)
        n = -n;
    vec3 light = 0.5 * u_skyLuminance + u_sunLuminance * max(dot(n, normalize(u_sunDirection)), 0.0);
    fragColor = vec4(Linear(g_color.rgb) * light, g_color.a);
}
