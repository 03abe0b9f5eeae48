#version 450 compatibility
in vec2 v_uv;
in vec2 v_target;
out vec4 fragColor;

uniform sampler2D u_texture;
uniform float u_distortion;

void main()
{
    // Without foveation the target maps onto the screen one to one.
    vec2 target = u_distortion == 1.0 ? v_uv * 0.5 + 0.5 : v_target;
    fragColor = texture(u_texture, target);
}
