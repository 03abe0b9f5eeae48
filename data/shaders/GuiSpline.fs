#version 450 compatibility
// A wire across the element: from the left edge at height u_splineParam.x it eases to the
// point (u_splineParam.z, u_splineParam.y), heights and widths in the element's unit square
// (0 at the top and at the left edge); nothing right of the end point.
uniform vec4 u_color;
uniform vec3 u_splineParam;
uniform vec2 u_dimensionsInPixels;
in vec2 v_local;
out vec4 fragColor;

void main()
{
    float u = (v_local.x + 1.0) * 0.5;
    float v = (1.0 - v_local.y) * 0.5;
    float endU = max(u_splineParam.z, 1e-4);
    if (u > endU)
        discard;
    float t = clamp(u / endU, 0.0, 1.0);
    float curve = mix(u_splineParam.x, u_splineParam.y, t * t * (3.0 - 2.0 * t));
    // Half the wire's width, in pixels of the element's height.
    float halfWidth = 2.5;
    float distancePixels = abs(v - curve) * u_dimensionsInPixels.y;
    // The slope widens the wire where it runs steeply; keep its width across the run.
    float slope = abs(6.0 * t * (1.0 - t) * (u_splineParam.y - u_splineParam.x) / endU) *
                  u_dimensionsInPixels.y / max(u_dimensionsInPixels.x, 1.0);
    float coverage = clamp(halfWidth * sqrt(1.0 + slope * slope) - distancePixels + 0.5, 0.0, 1.0);
    if (coverage <= 0.0)
        discard;
    fragColor = vec4(u_color.rgb, u_color.a * coverage);
}
