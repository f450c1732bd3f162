// The few WASI calls the core imports, answered in the page: standard output and error
// go to the console; there are no files.
export function wasiImports(memory) {
  const ERRNO_BADF = 8;
  const decoder = new TextDecoder();
  const pending = { 1: '', 2: '' };
  return {
    fd_write(fd, iovs, count, written) {
      const view = new DataView(memory().buffer);
      let total = 0;
      for (let i = 0; i < count; i++) {
        const at = view.getUint32(iovs + i * 8, true);
        const length = view.getUint32(iovs + i * 8 + 4, true);
        if (fd === 1 || fd === 2) {
          pending[fd] += decoder.decode(new Uint8Array(memory().buffer, at, length));
          const lines = pending[fd].split('\n');
          pending[fd] = lines.pop();
          for (const line of lines) (fd === 1 ? console.log : console.error)(line);
        }
        total += length;
      }
      view.setUint32(written, total, true);
      return fd === 1 || fd === 2 ? 0 : ERRNO_BADF;
    },
    fd_seek() { return ERRNO_BADF; },
    fd_close() { return ERRNO_BADF; },
    proc_exit(code) { throw new Error('core exited with ' + code); },
  };
}
