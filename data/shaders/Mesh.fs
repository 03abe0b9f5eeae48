#version 450 compatibility
// Sun and sky light on the mesh colour (0 to 255 per channel, as the colours are stored;
// times the vertex colour and the material layer),
// a specular glint unless switched off, and the cut planes: a point is kept where
// (p - point) . direction >= u_cutOffset for every active plane. PLAIN_MESH: the same light
// on the mesh colour alone (no vertex colours, no texture, no active plane).
uniform vec3 u_sunDirection;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;
uniform float u_rimlight;
uniform vec4 u_color;
uniform vec3 u_eyePosition;
uniform float u_specularOff;
#ifndef PLAIN_MESH
uniform float u_hasTexture;
uniform float u_texLuminanceOff;
uniform float u_mtlCount;
uniform float u_cutOffset;
uniform int u_planeCount;
uniform vec4 u_planeDirections[10];
uniform vec4 u_planePoints[10];
uniform sampler3D u_texture;
#endif
in vec3 v_worldPos;
in vec3 v_normal;
#ifndef PLAIN_MESH
in vec3 v_planePos;
in vec3 v_color;
in vec2 v_uv;
flat in float v_layer;
#endif
out vec4 fragColor;

void main()
{
#ifndef PLAIN_MESH
    for (int i = 0; i < u_planeCount && i < 10; ++i)
        if (dot(v_planePos - u_planePoints[i].xyz, u_planeDirections[i].xyz) < u_cutOffset)
            discard;
#endif
    vec3 normal = length(v_normal) > 0.0 ? normalize(v_normal) : vec3(0.0, 0.0, 1.0);
    vec3 toEye = normalize(u_eyePosition - v_worldPos);
    if (!gl_FrontFacing)
        normal = -normal;
#ifdef PLAIN_MESH
    vec3 base = u_color.rgb / 255.0;
#else
    vec3 base = u_color.rgb / 255.0 * v_color;
    if (u_hasTexture > 0.5 && u_mtlCount > 0.0)
    {
        vec3 texel = texture(u_texture, vec3(v_uv, (v_layer + 0.5) / u_mtlCount)).rgb;
        base = u_texLuminanceOff > 0.5 ? texel : base * texel;
    }
#endif
    vec3 sunDirection = normalize(u_sunDirection);
    float sun = max(dot(normal, sunDirection), 0.0);
    vec3 light = u_skyLuminance + u_sunLuminance * sun;
    vec3 colour = base * light;
    if (u_specularOff < 0.5)
    {
        vec3 halfway = normalize(sunDirection + toEye);
        colour += u_sunLuminance * 0.25 * pow(max(dot(normal, halfway), 0.0), 32.0);
    }
    colour += u_rimlight * pow(1.0 - max(dot(normal, toEye), 0.0), 3.0);
    fragColor = vec4(colour, u_color.a);
}
