#version 450 compatibility
// The sphere's near surface under the eye ray, lit by the sun and the sky, at its own
// depth; cut away where a cut plane removes it.
in vec3 g_view;
flat in vec3 g_centre;
flat in float g_radius;
flat in vec4 g_color;
uniform mat4 u_P;
uniform mat4 u_IWV;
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

vec3 Lit(vec3 albedo, vec3 n)
{
    vec3 sun = normalize(u_sunDirectionWV.xyz);
    vec3 sky = normalize(u_skyDirectionWV.xyz);
    return albedo * (u_sunLuminance * max(dot(n, sun), 0.0) +
                     u_skyLuminance * (0.5 + 0.5 * dot(n, sky)));
}

void main()
{
    vec3 ray = normalize(g_view);
    float b = dot(ray, g_centre);
    float c = dot(g_centre, g_centre) - g_radius * g_radius;
    float discriminant = b * b - c;
    if (discriminant < 0.0)
        discard;
    vec3 p = ray * (b - sqrt(discriminant));
    if (Clipped((u_IWV * vec4(p, 1.0)).xyz))
        discard;
    fragColor = vec4(Lit(g_color.rgb, (p - g_centre) / g_radius), g_color.a * u_swcAlpha);
    vec4 clip = u_P * vec4(p, 1.0);
    gl_FragDepth = 0.5 * (gl_DepthRange.diff * clip.z / clip.w + gl_DepthRange.near +
                          gl_DepthRange.far);
}
