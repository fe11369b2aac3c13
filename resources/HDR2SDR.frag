#extension GL_ARB_texture_rectangle : enable
// The composite of one frame: the cell layer plus the glow layer, mapped to displayable range.
//
// The cell layer already holds everything drawn under the glow: the canvas colour (opaque
// canvases), the canvas image and the layer opacity. This stage only adds the glow (subtracts it
// when glowMult is -1), keeps highlights that went past white from clipping into false hues or
// white (SDRConversionAmount), and makes opaque canvases opaque. With testMode and
// SDRConversionAmount at 0 the result is exactly what the fixed-function composite makes.

uniform sampler2DRect inputTex;     // the cell layer, frame size
uniform sampler2DRect glowTex;      // the glow layer, glowSizeFactor times smaller
uniform sampler2D canvasTex;        // the canvas image; already drawn into the cell layer
uniform mat4 colorMatrix;           // hue rotation used by the test view
uniform float saturation;           // saturation of the test view
uniform vec4 canvasColor;           // alpha 1: opaque canvas or glow-only frame
uniform float testMode;             // 1: the left half shows the glow layer alone, false-coloured
uniform ivec2 viewportSize;         // frame size in pixels
uniform int glowSizeFactor;         // frame pixels per glow pixel
uniform float zonelOpacity;         // layer opacity; already applied to the cell layer
uniform float SDRConversionAmount;  // 0: plain clipping; 1: over-white colours keep their hue
uniform float glowMult;             // 1 adds the glow, -1 subtracts it

// A colour whose brightest channel passed 1 is scaled down as a whole until that channel is 1,
// so that the channels keep their ratios: a strong blue glow stays blue at full brightness
// instead of clipping channel by channel toward white. Colours within range are left alone,
// so a white canvas stays white.
vec3 rollOffHighlights(vec3 c) {
    float peak = max(max(c.r, c.g), c.b);
    if (peak <= 1.0)
        return c;
    return c / peak;
}

void main() {
    float factor = float(glowSizeFactor > 0 ? glowSizeFactor : 1);
    vec4 cell = texture2DRect(inputTex, gl_FragCoord.xy);
    vec4 glow = texture2DRect(glowTex, gl_FragCoord.xy / factor);

    vec3 rgb = cell.rgb + glowMult * glow.rgb;
    rgb = mix(rgb, rollOffHighlights(rgb), SDRConversionAmount);
    float alpha = canvasColor.a > 0.999 ? 1.0 : cell.a;

    if (testMode > 0.5 && gl_FragCoord.x < 0.5 * float(viewportSize.x)) {
        vec3 tinted = (colorMatrix * vec4(glow.rgb, 1.0)).rgb;
        float grey = dot(tinted, vec3(0.299, 0.587, 0.114));
        rgb = mix(vec3(grey), tinted, saturation);
        alpha = 1.0;
    }
    gl_FragColor = vec4(rgb, alpha);
}
