// Six vertices: two triangles covering the target exactly, reading the image within 0..1. A
// software rasteriser copies that form on its fast path, which a larger single triangle misses.
out vec2 v_uv;
void main() {
  vec2 p = QuadCorner();
  v_uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
