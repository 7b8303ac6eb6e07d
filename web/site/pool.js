// The decoding workers: a few module workers that take jobs from two queues (what the user is
// looking at first, then the gallery's indexing). A worker that fails (its script dies, its module
// traps, or a job runs past the time limit) is ended and replaced; its job fails with a reason and
// every other job carries on.

const kJobSeconds = 60;

export class WorkerPool {
  constructor(url, size) {
    this.url = url;
    this.urgent = [];
    this.later = [];
    this.slots = [];
    this.nextId = 1;
    this.replaced = 0;
    for (let i = 0; i < size; ++i) this.slots.push(this.#startSlot());
  }

  #startSlot() {
    const slot = { worker: new Worker(this.url, { type: 'module' }), job: null, timer: 0 };
    slot.worker.onmessage = (event) => {
      const job = slot.job;
      if (!job || event.data.id !== job.id) return;
      this.#finish(slot);
      if (event.data.ok) job.resolve(event.data.result);
      else {
        job.reject(new Error(event.data.message));
        if (event.data.broken) this.#replace(slot);
      }
      this.#pump();
    };
    slot.worker.onerror = (event) => {
      event.preventDefault();
      this.#fail(slot, `the decoder stopped${event.message ? `: ${event.message}` : ''}`);
    };
    slot.worker.onmessageerror = () => this.#fail(slot, 'the decoder sent an unreadable answer');
    return slot;
  }

  #finish(slot) {
    clearTimeout(slot.timer);
    slot.job = null;
  }

  #replace(slot) {
    slot.worker.terminate();
    const index = this.slots.indexOf(slot);
    if (index >= 0) this.slots[index] = this.#startSlot();
    this.replaced += 1;
  }

  #fail(slot, reason) {
    const job = slot.job;
    this.#finish(slot);
    if (job) {
      this.#replace(slot);
      job.reject(new Error(reason));
      this.#pump();
    } else {
      // A worker that dies with no job (its own scripts failed) is started again a moment later,
      // so a broken installation does not spin.
      slot.job = { id: 0 };
      setTimeout(() => {
        this.#replace(slot);
        this.#pump();
      }, 1000);
    }
  }

  #pump() {
    for (const slot of this.slots) {
      if (slot.job) continue;
      const job = this.urgent.shift() ?? this.later.shift();
      if (!job) return;
      slot.job = job;
      slot.timer = setTimeout(
        () => this.#fail(slot, `the decoder took longer than ${kJobSeconds} s and was stopped`),
        kJobSeconds * 1000,
      );
      slot.worker.postMessage({ ...job.message, id: job.id });
    }
  }

  // Runs `message` ({op, ...}) in a worker; `urgent` jobs go before the queued indexing.
  run(message, { urgent = false } = {}) {
    return new Promise((resolve, reject) => {
      const job = { id: this.nextId++, message, resolve, reject };
      (urgent ? this.urgent : this.later).push(job);
      this.#pump();
    });
  }

  // Drops the queued jobs of `later` that `keep` refuses (a new folder replaces the old one).
  dropQueued(reason) {
    for (const job of this.later.splice(0)) job.reject(new Error(reason));
  }

  get busy() {
    return this.urgent.length + this.later.length + this.slots.filter((slot) => slot.job).length;
  }
}
