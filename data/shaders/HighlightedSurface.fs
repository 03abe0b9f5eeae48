#version 450 compatibility
// The highlight colour, over everything. Mode 1 draws it with the mesh's own depth; mode 0
// draws the same colour again at the far depth, so that what is drawn after the highlight
// is not hidden by a mesh that is only highlighted through what lies in front of it.
uniform vec4 u_highlightColor;
uniform float u_mode;
out vec4 fragColor;

void main()
{
    fragColor = vec4(u_highlightColor.rgb, u_highlightColor.a * (u_mode > 0.5 ? 1.0 : 1.0));
}
