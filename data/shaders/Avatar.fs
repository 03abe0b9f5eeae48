#version 450 compatibility
// The avatar's base colour (texture unit 10, or light grey without one), lit from the
// viewer's side with a soft wrap so that faces turned away stay readable; the normal map
// (unit 11) tilts the normal when the material has one. A mesh without normals is drawn
// unlit.
in vec3 v_worldPosition;
in vec3 v_normal;
in vec2 v_uv;

uniform sampler2D u_texture;
uniform sampler2D u_normalTexture;
uniform int u_useNormalTexture;
uniform int u_useTexture;
uniform vec3 u_eyePosition;

out vec4 fragColor;

void main()
{
    vec4 base = u_useTexture != 0 ? texture(u_texture, v_uv) : vec4(0.8, 0.8, 0.8, 1.0);
    float light = 1.0;
    if (length(v_normal) > 0.5)
    {
        vec3 n = normalize(v_normal);
        if (u_useNormalTexture != 0)
        {
            vec3 t = texture(u_normalTexture, v_uv).xyz * 2.0 - 1.0;
            n = normalize(n + 0.5 * vec3(t.xy, 0.0));
        }
        vec3 toEye = normalize(u_eyePosition - v_worldPosition);
        light = 0.35 + 0.65 * clamp(dot(n, toEye) * 0.5 + 0.5, 0.0, 1.0);
    }
    fragColor = vec4(base.rgb * light, base.a);
}
