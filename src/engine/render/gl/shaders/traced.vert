// Balls as spheres traced on a quad that faces the eye (or, for the shadow map, the light): two
// triangles a ball instead of hundreds, which a software rasteriser shades far more cheaply than a
// mesh of pixel-sized triangles, and a perfectly round outline at any size. One sphere an instance,
// its centre, radius and turn taken from the instance's matrix (uniformly scaled).
layout(location = 3) in mat4 a_instance;
uniform mat4 u_viewProj;
uniform vec3 u_eye;
uniform vec3 u_facing;  // the light's way back, for the shadow map; zero: face the eye
flat out vec4 v_sphere;
flat out mat3 v_turn;
out vec3 v_world;
out vec2 v_disc;
void main() {
  vec3 c = a_instance[3].xyz;
  float r = length(a_instance[0].xyz);
  vec3 f = u_facing;
  float s = r;
  vec3 o = c;  // the quad's centre
  if (dot(f, f) == 0.0) {
    // Seen from nearby, a sphere's outline is a little wider than its radius.
    vec3 toEye = u_eye - c;
    float d = length(toEye);
    f = toEye / d;
    s = r * d / sqrt(max(d * d - r * r, 1e-6));
#ifdef QUAD_DEPTH
    // The quad's depth is the ball's: through its nearest point, where nothing beside it reaches.
    o = c + f * r;
    s *= (d - r) / d;
#endif
  }
  vec3 side = abs(f.y) < 0.99 ? normalize(cross(vec3(0.0, 1.0, 0.0), f)) : vec3(1.0, 0.0, 0.0);
  vec3 up = cross(f, side);
  // A pixel's margin so the outline is never cut by the quad's edge.
  v_disc = (QuadCorner() * 2.0 - 1.0) * 1.04;
  vec3 w = o + (side * v_disc.x + up * v_disc.y) * s;
  v_sphere = vec4(c, r);
  v_turn = mat3(a_instance[0].xyz / r, a_instance[1].xyz / r, a_instance[2].xyz / r);
  v_world = w;
  gl_Position = u_viewProj * vec4(w, 1.0);
}
