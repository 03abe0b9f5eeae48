#version 450 compatibility
// Instanced: each instance's model matrix (four texels, column by column) and colour come
// from buffer textures on units 1 and 0.
in vec3 a_pos;
in vec3 a_normal;
uniform mat4 u_VP;
uniform samplerBuffer u_model_matrix_tbo;
uniform samplerBuffer u_color_tbo;
out vec3 v_normal;
out vec4 v_color;

void main()
{
    int first = gl_InstanceID * 4;
    mat4 model = mat4(texelFetch(u_model_matrix_tbo, first), texelFetch(u_model_matrix_tbo, first + 1),
                      texelFetch(u_model_matrix_tbo, first + 2), texelFetch(u_model_matrix_tbo, first + 3));
    v_normal = mat3(model) * a_normal;
    v_color = texelFetch(u_color_tbo, gl_InstanceID);
    gl_Position = u_VP * model * vec4(a_pos, 1.0);
}
