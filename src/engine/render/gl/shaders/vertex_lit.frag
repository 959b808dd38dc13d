// Lit at the corners, shadowed per pixel: for matte, plain meshes on a software rasteriser. Across
// faces this flat the light barely changes; the shadow is what varies within a face.
in vec3 v_P;
in vec3 v_Q;
in vec4 v_shadow;
out vec4 o_color;
void main() { o_color = Finish(v_P + v_Q * Shadow(v_shadow)); }
