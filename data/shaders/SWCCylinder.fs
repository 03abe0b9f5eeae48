#version 450 compatibility
// The tube lit by the sun and the sky; cut away where a cut plane removes it.
in vec3 g_normal;
in vec3 g_view;
in vec3 g_local;
in vec4 g_color;
uniform vec4 u_sunDirectionWV;
uniform vec4 u_skyDirectionWV;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;
uniform float u_swcAlpha;
uniform int u_planeCount;
uniform vec4 u_planeList[10];
out vec4 fragColor;

bool Clipped(vec3 local)
{
    for (int i = 0; i < min(u_planeCount, 10); ++i)
        if (dot(u_planeList[i].xyz, local) + u_planeList[i].w < 0.0)
            return true;
    return false;
}

void main()
{
    if (Clipped(g_local))
        discard;
    vec3 n = normalize(g_normal);
    // Seen from inside (a cut opens the tube), the inner wall faces the eye.
    if (dot(n, g_view) > 0.0)
        n = -n;
    vec3 sun = normalize(u_sunDirectionWV.xyz);
    vec3 sky = normalize(u_skyDirectionWV.xyz);
    vec3 light = u_sunLuminance * max(dot(n, sun), 0.0) + u_skyLuminance * (0.5 + 0.5 * dot(n, sky));
    fragColor = vec4(g_color.rgb * light, g_color.a * u_swcAlpha);
}
