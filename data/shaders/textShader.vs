#version 450 compatibility
// Glyph quads: positions are clip-unit offsets from the viewport's top-left corner
// (x right, y down already negated), colours bytes 0-255.
in vec2 a_pos;
in vec2 a_uv;
in vec4 a_color;
out vec2 v_uv;
out vec4 v_color;

void main()
{
    v_uv = a_uv;
    v_color = a_color / 255.0;
    gl_Position = vec4(a_pos.x - 1.0, a_pos.y + 1.0, 0.0, 1.0);
}
