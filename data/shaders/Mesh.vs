#version 450 compatibility
// One surface mesh: stored positions, the normal word's three signed bytes and tag byte
// (unnormalised), an optional colour word (0..255) and texture coordinates. With
// PLAIN_MESH (a mesh of one colour, untextured, no cut plane active) only what its light
// needs is passed on: a software rasteriser sets up every passed value for every triangle.
in vec3 a_pos;
in vec4 a_normal;
#ifndef PLAIN_MESH
in vec3 a_color;
in vec2 a_uv;
#endif
uniform mat4 u_WVP;
uniform mat4 u_W;
#ifndef PLAIN_MESH
// Stored coordinates into the space the cut planes are given in (B^-1 x M x B).
uniform mat4 u_planeSpace;
uniform float u_hasColor;
#endif
out vec3 v_worldPos;
out vec3 v_normal;
#ifndef PLAIN_MESH
out vec3 v_planePos;
out vec3 v_color;
out vec2 v_uv;
flat out float v_layer;
#endif

void main()
{
    v_worldPos = (u_W * vec4(a_pos, 1.0)).xyz;
    v_normal = mat3(u_W) * (a_normal.xyz / 127.0);
#ifndef PLAIN_MESH
    v_planePos = (u_planeSpace * vec4(a_pos, 1.0)).xyz;
    v_color = u_hasColor > 0.5 ? a_color / 255.0 : vec3(1.0);
    v_uv = a_uv;
    // The tag byte, without the paint mark, picks the material layer.
    v_layer = mod(a_normal.w < 0.0 ? a_normal.w + 256.0 : a_normal.w, 128.0);
#endif
    gl_Position = u_WVP * vec4(a_pos, 1.0);
}
