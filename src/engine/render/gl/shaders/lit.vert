layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in float a_occ;
uniform mat4 u_viewProj;
uniform mat4 u_light;
out vec3 v_world;
out vec3 v_normal;
out vec3 v_local;
out float v_occ;
out vec4 v_shadow;
#ifdef VERTEX_LIT
out vec3 v_P;
out vec3 v_Q;
#endif
void main() {
  vec4 w = u_model * vec4(a_pos, 1.0);
  v_world = w.xyz;
  v_normal = mat3(u_model) * a_normal;
  v_local = a_pos;
  v_occ = a_occ;
  v_shadow = u_light * vec4(w.xyz + normalize(v_normal) * 0.015, 1.0);
#ifdef VERTEX_LIT
  Light(w.xyz, normalize(v_normal), u_color, a_occ, v_P, v_Q);
#endif
  gl_Position = u_viewProj * w;
}
