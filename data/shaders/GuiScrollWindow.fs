#version 450 compatibility
// A scroll window: a faint background and the scroll bar along the right (vertical) or bottom
// (horizontal) edge, its thumb showing the visible part of the content.
uniform vec4 u_color;
uniform float u_offset;
uniform float u_scrollingLength;
uniform int u_scrollBarDirection;
uniform int u_showBackground;
uniform vec2 u_dimensionsInPixels;
uniform mat3 u_local2dTransform;
in vec2 v_local;
out vec4 fragColor;

void main()
{
    bool vertical = u_scrollBarDirection == 1;
    float extent = vertical ? 2.0 * length(u_local2dTransform[1].xy)
                            : 2.0 * length(u_local2dTransform[0].xy);
    float along = vertical ? (1.0 - v_local.y) * 0.5 : (v_local.x + 1.0) * 0.5;
    // Pixels from the edge the bar runs along.
    float across = vertical ? (1.0 - v_local.x) * u_dimensionsInPixels.x
                            : (v_local.y + 1.0) * u_dimensionsInPixels.y;
    float total = max(u_scrollingLength, extent);
    float start = clamp(u_offset / total, 0.0, 1.0);
    float end = clamp((u_offset + extent) / total, 0.0, 1.0);
    vec4 color = vec4(u_color.rgb, u_color.a * 0.2);
    if (across < 8.0)
    {
        color = u_showBackground == 1 ? vec4(0.3, 0.3, 0.3, 0.8) : vec4(0.2, 0.2, 0.2, 0.4);
        if (along >= start && along <= end && u_scrollingLength > extent)
            color = vec4(0.85, 0.85, 0.85, 1.0);
    }
    fragColor = color;
}
