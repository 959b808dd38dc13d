// Lit at the corners, shadowed per pixel: for matte, plain meshes on a software rasteriser. Across
// faces this flat the light barely changes; the shadow is what varies within a face. UNSHADOWED is
// for a model whose scene takes its shadows only at full quality: the read is most of its cost.
in vec3 v_P;
in vec3 v_Q;
out vec4 o_color;
#ifdef UNSHADOWED
void main() { o_color = Finish(v_P + v_Q); }
#else
in vec4 v_shadow;
void main() { o_color = Finish(v_P + v_Q * Shadow(v_shadow)); }
#endif
