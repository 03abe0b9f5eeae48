#version 450 compatibility
// A slice image in the scene: its channels through the colour matrix, or its first
// channel through the colour table (map mode 1) or as grey depth (map mode 2); RGBA
// images scaled by the channel intensities.
in vec2 g_uv;
uniform sampler2D u_texture;
uniform sampler2D u_colormap;
uniform int u_mapMode;
uniform int u_gradMode;
uniform int u_rgbaMode;
uniform mat4 u_colorMatrix;
uniform vec4 u_intensity_rgba;
out vec4 fragColor;

void main()
{
    vec4 s = texture(u_texture, g_uv);
    vec3 colour;
    if (u_mapMode == 1)
        colour = texture(u_colormap, vec2(0.5, 1.0 - s.r)).rgb;
    else if (u_mapMode == 2)
        colour = vec3(s.r);
    else
        colour = (u_colorMatrix * vec4(s.rgb, 0.0)).rgb;
    if (u_rgbaMode == 1)
        colour *= u_intensity_rgba.rgb;
    if (u_gradMode == 1)
        colour *= clamp(length(vec2(dFdx(s.r), dFdy(s.r))) * 8.0, 0.0, 1.0);
    fragColor = vec4(colour, s.a);
}
