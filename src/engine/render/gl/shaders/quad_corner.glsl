// The corners of a quad drawn as six vertices (two triangles) without a vertex buffer, 0..1 each way.
vec2 QuadCorner() {
  const int kCorner[6] = int[6](0, 1, 2, 2, 1, 3);
  int k = kCorner[gl_VertexID];
  return vec2(float(k & 1), float(k >> 1));
}
