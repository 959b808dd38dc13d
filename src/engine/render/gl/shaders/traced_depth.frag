// The shadow map needs only the outline: a disc facing the light casts the sphere's shadow.
in vec2 v_disc;
void main() {
  if (dot(v_disc, v_disc) > 1.0) discard;
}
