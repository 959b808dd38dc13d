uniform vec2 u_tan;
out vec3 v_ray;
out vec2 v_ndc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  v_ndc = p;
  v_ray = vec3(p * u_tan, -1.0);
  gl_Position = vec4(p, 1.0, 1.0);
}
