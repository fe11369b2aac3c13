#extension GL_ARB_texture_rectangle : enable
// The composite's vertex stage: the full-frame quad passes through unchanged.

void main() {
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
