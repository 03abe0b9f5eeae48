#version 450 compatibility
// Flat faces: the colour the geometry stage lit.
in vec4 g_color;
out vec4 fragColor;

void main()
{
    fragColor = g_color;
}
