// Draws the roll on its canvas from the brain's raster: the notes' rectangles, the
// octave lines, the wrap lines and the time axis's ticks, in plot pixels.
export const kLabelWidth = 34;
export const kAxisHeight = 18;
export const kMinTickGap = 80;

function colours(canvas) {
  const style = getComputedStyle(canvas);
  const read = (name) => style.getPropertyValue(name).trim();
  return {
    bg: read('--bg'), fg: read('--fg'), grid: read('--grid'), wrap: read('--wrap'),
    cursor: read('--cursor'), muted: read('--muted'),
    kinds: [read('--plain'), read('--commented'), read('--left-out')],
  };
}

export class RollCanvas {
  constructor(canvas) {
    this.canvas = canvas;
    this.image = null;
    this.ratio = 1;
  }

  // The plot's size in device pixels, as the core's view and raster need it.
  plotSize() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(this.canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(this.canvas.clientHeight * ratio));
    this.canvas.width = width;
    this.canvas.height = height;
    this.ratio = ratio;
    this.left = Math.round(kLabelWidth * ratio);
    this.top = Math.round(kAxisHeight * ratio);
    return { columns: Math.max(1, width - this.left), height: Math.max(1, height - this.top) };
  }

  draw(raster, view) {
    const c = colours(this.canvas);
    const ctx = this.canvas.getContext('2d', { willReadFrequently: true });
    const { left, top, ratio } = this;
    const width = this.canvas.width - left;
    const height = this.canvas.height - top;
    ctx.fillStyle = c.bg;
    ctx.fillRect(0, 0, this.canvas.width, this.canvas.height);
    ctx.font = `${Math.round(10 * ratio)}px system-ui, sans-serif`;
    ctx.textBaseline = 'bottom';
    ctx.textAlign = 'right';
    for (let i = 0; i < raster.octaves.length; i += 2) {
      const y = top + raster.octaves[i];
      ctx.fillStyle = c.grid;
      ctx.fillRect(left, y, width, Math.max(1, ratio));
      ctx.fillStyle = c.fg;
      ctx.fillText(`C${raster.octaves[i + 1] / 12 - 1}`, left - 3, y + 1);
    }
    const n = raster.notes;
    for (let i = 0; i < n.length; i += 5) {
      ctx.fillStyle = c.kinds[n[i + 4]];
      ctx.fillRect(left + n[i], top + n[i + 1], n[i + 2], Math.max(1, n[i + 3]));
    }
    ctx.fillStyle = c.wrap;
    for (const x of raster.wraps) ctx.fillRect(left + x, top, Math.max(1, ratio), height);
    ctx.textAlign = 'left';
    ctx.fillStyle = c.muted;
    for (const [x, text] of raster.ticks) {
      ctx.fillRect(left + x, top - 4 * ratio, 1, 4 * ratio);
      ctx.fillText(text, left + x + 2, top - 2);
    }
    this.image = ctx.getImageData(0, 0, this.canvas.width, this.canvas.height);
    this.cursorColour = c.cursor;
    this.view = view;
  }

  // The play cursor at `ms` over the drawn roll; null takes it away.
  cursor(ms) {
    if (!this.image) return;
    const ctx = this.canvas.getContext('2d', { willReadFrequently: true });
    ctx.putImageData(this.image, 0, 0);
    if (ms === null) return;
    const x = this.left + (ms - this.view.firstMs) / this.view.msPerPixel;
    ctx.fillStyle = this.cursorColour;
    ctx.fillRect(Math.round(x), 0, Math.max(2, Math.round(2 * this.ratio)), this.canvas.height);
  }

  // The plot pixel under a CSS point, or null outside the plot.
  at(cssX, cssY) {
    const x = cssX * this.ratio - this.left;
    const y = cssY * this.ratio - this.top;
    if (x < 0 || y < 0 || y >= this.canvas.height - this.top) return null;
    return { x, y };
  }
}
