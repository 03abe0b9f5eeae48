#version 450 compatibility
// A flat mark in the element's colour (tick marks of the timeline).
uniform vec4 u_color;
out vec4 fragColor;

void main()
{
    fragColor = u_color;
}
