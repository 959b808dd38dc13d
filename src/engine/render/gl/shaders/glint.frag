// A glint, adding light: a round glow with a four-pointed flare.
in vec4 v_color;
in vec2 v_uv;
out vec4 o_color;
void main() {
  float d = length(v_uv);
  float glow = max(1.0 - d, 0.0);
  float flare = max(1.0 - abs(v_uv.x * v_uv.y) * 24.0, 0.0) * max(1.0 - d, 0.0);
  o_color = vec4(v_color.rgb * (glow * glow * 0.9 + flare * 0.8), 0.0);
}
