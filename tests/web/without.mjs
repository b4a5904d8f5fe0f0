// The page as a browser without ImageDecoder shows it: its worker is made
// from a Blob of the worker's script, which is then begun by taking
// ImageDecoder away. Call before the page is opened.
export function withoutImageDecoder(page) {
  return page.addInitScript(() => {
    const PageBlob = window.Blob;
    window.Blob = function Blob(parts, options) {
      const script = options && options.type === 'text/javascript';
      return new PageBlob(script ? ['delete self.ImageDecoder;\n', ...parts] : parts, options);
    };
  });
}
