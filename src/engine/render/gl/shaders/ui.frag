in vec2 v_uv;
in vec4 v_color;
in vec4 v_params;
uniform sampler2D u_atlas;
out vec4 o_color;
void main() {
  if (v_params.w >= 1.0) {
    // Rounded rectangle by its distance field; softness widens the edge for shadows.
    vec2 half_size = v_params.xy;
    float r = v_params.z;
    float soft = max(v_params.w - 1.0, 0.75);
    vec2 q = abs(v_uv) - half_size + r;
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    float a = clamp(0.5 - d / soft, 0.0, 1.0);
    if (v_params.w - 1.0 > 1.0) a = a * a * (3.0 - 2.0 * a);
    // A faint top-to-bottom sheen on solid panels.
    float sheen = v_params.w - 1.0 > 1.0 ? 1.0 : 1.0 + 0.07 * clamp(-v_uv.y / max(half_size.y, 1.0), -1.0, 1.0);
    o_color = vec4(v_color.rgb * sheen, v_color.a) * a;
  } else {
    float dist = texture(u_atlas, v_uv).r;
    float a = smoothstep(v_params.y - v_params.x, v_params.y + v_params.x, dist);
    o_color = v_color * a;
  }
}
