in vec3 v_world;
in vec3 v_normal;
in vec3 v_local;
in float v_occ;
in vec4 v_shadow;
out vec4 o_color;
void main() {
  vec3 n = normalize(v_normal);
  if (!gl_FrontFacing) n = -n;
  o_color = Shade(v_world, n, v_local, v_occ, Shadow(v_shadow));
}
