#version 450 compatibility
// A highlighted mesh drawn over everything: positions only. With u_instanced 2 each
// instance's model matrix comes from the buffer texture on unit 1 (four texels, column by
// column) and u_VP places it; otherwise u_WVP places the one mesh.
in vec3 a_pos;
uniform mat4 u_WVP;
uniform mat4 u_VP;
uniform float u_instanced;
uniform samplerBuffer u_model_matrix_tbo;

void main()
{
    if (u_instanced > 1.5)
    {
        int first = gl_InstanceID * 4;
        mat4 model = mat4(texelFetch(u_model_matrix_tbo, first),
                          texelFetch(u_model_matrix_tbo, first + 1),
                          texelFetch(u_model_matrix_tbo, first + 2),
                          texelFetch(u_model_matrix_tbo, first + 3));
        gl_Position = u_VP * model * vec4(a_pos, 1.0);
    }
    else
        gl_Position = u_WVP * vec4(a_pos, 1.0);
}
