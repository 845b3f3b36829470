// The picture with WebGL2: the refresh as the host composed it (320x200
// colours, the palette the beam found on each row already applied) goes to
// the graphics processor as a texture, and a fragment shader does the
// window's sharp scaling (src/host/picture/picture_scaling.cpp) for each
// device pixel of the canvas: the same taps and weights in 256ths, the
// same truncating blends, in integers, so that every pixel comes out as the
// processor's scaling makes it. The border around the picture too.
//
// Where the graphics are drawn by a processor in software (SwiftShader,
// llvmpipe), the host's own scaling costs less, and ScapeGl.create answers
// null unless told to use WebGL anyway.
'use strict';
const ScapeGl = (() => {
  const Vertex = `#version 300 es
    void main() {
      // One triangle that covers the canvas.
      vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1)) - 1.0;
      gl_Position = vec4(corner, 0.0, 1.0);
    }`;

  const Fragment = `#version 300 es
    precision highp float;
    precision highp int;
    uniform highp sampler2D picture; // 320x200, the canvas's colours
    uniform highp sampler2D border;  // 202x1: above, beside each row, below
    uniform ivec4 rect;              // the picture's rectangle: x, y, width, height
    uniform ivec2 factor;            // the whole enlargement
    uniform int canvasHeight;
    out vec4 shown;

    struct Tap { int first; int second; int weight; };

    // AxisTaps: output pixel i of an axis samples the source enlarged
    // factor times at (i + 1/2) * size / output - 1/2, in exact integers.
    Tap tapAt(int i, int source, int factor, int outputs) {
      int size = source * factor, twice = 2 * outputs;
      int n = max(0, (2 * i + 1) * size - outputs);
      int left = min(n / twice, size - 1);
      int right = min(left + 1, size - 1);
      int weight = ((n - left * twice) * 256 + outputs) / twice;
      int first = left / factor, second = right / factor;
      if (weight >= 256) first = second;
      if (first == second || weight <= 0) { second = first; weight = 0; }
      return Tap(first, second, weight);
    }

    ivec3 texel(sampler2D s, int x, int y) {
      return ivec3(round(texelFetch(s, ivec2(x, y), 0).rgb * 255.0));
    }

    // a and b mixed, b weighted weight / 256, each channel truncated.
    ivec3 mixed(ivec3 a, ivec3 b, int weight) { return (a * (256 - weight) + b * weight) >> 8; }

    ivec3 across(Tap x, int row) {
      ivec3 a = texel(picture, x.first, row);
      return x.weight == 0 ? a : mixed(a, texel(picture, x.second, row), x.weight);
    }

    void main() {
      int x = int(gl_FragCoord.x), y = canvasHeight - 1 - int(gl_FragCoord.y);
      int inX = x - rect.x, inY = y - rect.y;
      ivec3 c;
      if (inY < 0) {
        c = texel(border, 0, 0);
      } else if (inY >= rect.w) {
        c = texel(border, 201, 0);
      } else if (inX < 0 || inX >= rect.z) {
        // SourceRowAt: the row whose block holds this row's centre.
        c = texel(border, 1 + clamp((2 * inY + 1) * 200 / (2 * rect.w), 0, 199), 0);
      } else {
        Tap tx = tapAt(inX, 320, factor.x, rect.z), ty = tapAt(inY, 200, factor.y, rect.w);
        ivec3 top = across(tx, ty.first);
        c = ty.weight == 0 ? top : mixed(top, across(tx, ty.second), ty.weight);
      }
      shown = vec4(vec3(c) / 255.0, 1.0);
    }`;

  const software = /SwiftShader|llvmpipe|softpipe|Software/i;

  function compile(gl, type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
    return shader;
  }

  function texture(gl, width, height) {
    const t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
    for (const p of [gl.TEXTURE_MIN_FILTER, gl.TEXTURE_MAG_FILTER]) gl.texParameteri(gl.TEXTURE_2D, p, gl.NEAREST);
    return t;
  }

  // The presenter for canvas, or null where WebGL2 is missing (or drawn in
  // software, unless forced). Its draw takes the refresh (the host's
  // picture words and border words, 0x00RRGGBB) and the layout.
  // The renderer's name is asked of a canvas of its own: a canvas that
  // has had a WebGL context can never have a 2D one.
  function rendererName() {
    const gl = document.createElement('canvas').getContext('webgl2');
    if (!gl) return null;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return name;
  }

  function create(canvas, forced) {
    const renderer = rendererName();
    if (renderer === null || (!forced && software.test(renderer))) return null;
    const gl = canvas.getContext('webgl2', {
      alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
      powerPreference: 'low-power',
    });
    if (!gl) return null;
    let program, uniforms, pictureTexture, borderTexture;
    const borderBytes = new Uint8Array(202 * 4);

    function setUp() {
      program = gl.createProgram();
      gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, Vertex));
      gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, Fragment));
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
      gl.useProgram(program);
      uniforms = Object.fromEntries(['picture', 'border', 'rect', 'factor', 'canvasHeight']
        .map((name) => [name, gl.getUniformLocation(program, name)]));
      gl.activeTexture(gl.TEXTURE0);
      pictureTexture = texture(gl, 320, 200);
      gl.activeTexture(gl.TEXTURE1);
      borderTexture = texture(gl, 202, 1);
      gl.uniform1i(uniforms.picture, 0);
      gl.uniform1i(uniforms.border, 1);
      gl.bindVertexArray(gl.createVertexArray());
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    }
    setUp();
    canvas.addEventListener('webglcontextlost', (e) => e.preventDefault());
    canvas.addEventListener('webglcontextrestored', setUp);

    // picture: 64000 words in the canvas's bytes; border: top, bottom, then
    // the 200 rows (BorderColours); layout: x, y, width, height, factors.
    function draw(picture, border, layout) {
      if (gl.isContextLost()) return;
      const [top, bottom] = border;
      const put = (i, w) => borderBytes.set([(w >> 16) & 255, (w >> 8) & 255, w & 255, 255], 4 * i);
      put(0, top);
      for (let i = 0; i < 200; ++i) put(1 + i, border[2 + i]);
      put(201, bottom);
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, pictureTexture);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 320, 200, gl.RGBA, gl.UNSIGNED_BYTE, picture);
      gl.activeTexture(gl.TEXTURE1);
      gl.bindTexture(gl.TEXTURE_2D, borderTexture);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 202, 1, gl.RGBA, gl.UNSIGNED_BYTE, borderBytes);
      gl.uniform4i(uniforms.rect, layout[0], layout[1], layout[2], layout[3]);
      gl.uniform2i(uniforms.factor, layout[4], layout[5]);
      gl.uniform1i(uniforms.canvasHeight, canvas.height);
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    }

    return { draw, renderer };
  }

  return { create };
})();
