#version 450 compatibility
// A histogram: 256 bins of up to four channels, each channel's bar in the colour its row of
// the colour matrix gives, dimmed outside the two thresholds.
uniform vec4 u_histogram[256];
uniform mat4 u_colorMatrix;
uniform vec2 u_xThresholds;
uniform vec4 u_color;
in vec2 v_local;
out vec4 fragColor;

void main()
{
    float t = (v_local.x + 1.0) * 0.5;
    float h = (v_local.y + 1.0) * 0.5;
    vec4 bin = u_histogram[clamp(int(t * 256.0), 0, 255)];
    vec4 color = vec4(0.0);
    for (int c = 0; c < 4; ++c)
        if (h <= bin[c])
            color = max(color, u_colorMatrix[c]);
    bool inside = t >= u_xThresholds.x && t <= u_xThresholds.y;
    fragColor = vec4(color.rgb * (inside ? 1.0 : 0.4), max(color.a, u_color.a * 0.3));
}
