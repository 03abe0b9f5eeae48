#version 450 compatibility
// A mark in the element's colour whose brightness pulses once a second between 35 % and
// full, so that a cursor standing between key frames draws the eye.
uniform vec4 u_color;
uniform float u_time;
out vec4 fragColor;

void main()
{
    float pulse = 0.675 + 0.325 * cos(6.2831853 * u_time);
    fragColor = vec4(u_color.rgb * pulse, u_color.a);
}
