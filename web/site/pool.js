// The decoding workers: a few module workers that take jobs from two queues (what the user is
// looking at first, then the gallery's indexing). The indexing's jobs go to a worker several in one
// message, whose files the worker reads together (one read costs the browser far less than one a
// file); each worker holds two such batches, so that it reads the next files while it decodes. A worker that fails (its script dies, its module
// traps, or it finishes nothing for the time limit) is ended and replaced. Its jobs run again,
// each alone in a worker, so that only the file that makes a worker fail fails, with a reason;
// every other job carries on.

const kStallSeconds = 60;
const kBatch = 32;
// The first batches of an indexing that starts on idle workers are smaller (4 files, then twice
// as many each time up to kBatch), so that the first screen of tiles comes soon after the pick.
const kFirstBatch = 4;
const kJobsPerWorker = 2 * kBatch;

export class WorkerPool {
  constructor(url, size) {
    this.url = url;
    this.urgent = [];
    this.later = [];
    this.slots = [];
    this.nextId = 1;
    this.replaced = 0;
    this.pumpQueued = false;
    this.batch = kFirstBatch;
    // Settled once every first worker has its codec module compiled (the bench waits for it).
    this.readyCount = 0;
    this.ready = new Promise((resolve) => {
      this.markReady = resolve;
    });
    for (let i = 0; i < size; ++i) this.slots.push(this.#startSlot());
  }

  #startSlot() {
    const slot = { worker: new Worker(this.url, { type: 'module' }), jobs: new Map(), solo: false, dead: false, timer: 0 };
    slot.worker.onmessage = (event) => {
      if (event.data.codecFailure !== undefined) {
        // Said once for the page, however many workers find it.
        if (this.codecFailure === undefined) {
          this.codecFailure = event.data.codecFailure;
          this.onCodecFailure?.(this.codecFailure);
        }
        return;
      }
      if (event.data.ready) {
        this.facts ??= event.data.facts;
        this.readyCount += 1;
        if (this.readyCount === this.slots.length) this.markReady();
        return;
      }
      // A batch's answers come in one message, in the order of its jobs.
      for (const answer of event.data.answers ?? [event.data]) {
        if (!this.#settle(slot, answer)) return;
      }
      this.#watch(slot);
      this.#pump();
    };
    slot.worker.onerror = (event) => {
      event.preventDefault();
      this.#fail(slot, `the decoder stopped${event.message ? `: ${event.message}` : ''}`);
    };
    slot.worker.onmessageerror = () => this.#fail(slot, 'the decoder sent an unreadable answer');
    return slot;
  }

  // Settles the job of an answer; false when the answer says the worker is broken (the slot is
  // then replaced, and the answers after it are not taken).
  #settle(slot, answer) {
    const job = slot.jobs.get(answer.id);
    if (!job) return !slot.dead;
    slot.jobs.delete(job.id);
    if (answer.ok) job.resolve(answer.result);
    else {
      const error = new Error(answer.message);
      if (answer.reason !== undefined) Object.assign(error, { reason: answer.reason, hint: answer.hint, facts: answer.facts });
      job.reject(error);
      if (answer.broken) {
        this.#fail(slot, answer.message);
        return false;
      }
    }
    return true;
  }

  // Restarts the slot's watchdog while it holds jobs: each answer gives it kStallSeconds more.
  #watch(slot) {
    clearTimeout(slot.timer);
    slot.timer = 0;
    if (slot.jobs.size === 0) {
      slot.solo = false;
      return;
    }
    slot.timer = setTimeout(() => this.#fail(slot, `the decoder took longer than ${kStallSeconds} s and was stopped`), kStallSeconds * 1000);
  }

  #fail(slot, reason) {
    if (slot.dead) return;
    slot.dead = true;
    clearTimeout(slot.timer);
    slot.worker.terminate();
    this.replaced += 1;
    const jobs = [...slot.jobs.values()];
    slot.jobs.clear();
    if (jobs.length === 1 && slot.solo) jobs[0].reject(new Error(reason));
    else {
      // Which of several jobs broke the worker is not known: each runs again on its own.
      for (const job of jobs.reverse()) this.urgent.unshift({ ...job, solo: true });
    }
    const index = this.slots.indexOf(slot);
    if (jobs.length === 0) {
      // A worker that dies with no job (its own scripts failed) is started again a moment later,
      // so a broken installation does not spin.
      setTimeout(() => {
        this.slots[index] = this.#startSlot();
        this.#pump();
      }, 1000);
      return;
    }
    this.slots[index] = this.#startSlot();
    this.#pump();
  }

  #pump() {
    for (;;) {
      const queue = this.urgent.length ? this.urgent : this.later;
      const job = queue[0];
      if (!job) return;
      // A job that runs alone needs an idle worker. The indexing waits for room for a whole
      // batch (or what is left of the queue); the user's own jobs go to the least busy worker.
      if (queue === this.later && this.slots.every((slot) => slot.jobs.size === 0)) this.batch = kFirstBatch;
      const room = job.solo ? 1 : queue === this.later ? Math.min(this.batch, queue.length) : 1;
      const open = this.slots.filter((slot) => !slot.dead && !slot.solo && (job.solo ? slot.jobs.size === 0 : slot.jobs.size + room <= kJobsPerWorker));
      if (open.length === 0) return;
      const slot = open.reduce((best, candidate) => (candidate.jobs.size < best.jobs.size ? candidate : best));
      const batch = queue.splice(0, room);
      if (queue === this.later) this.batch = Math.min(kBatch, this.batch * 2);
      slot.solo = Boolean(job.solo);
      for (const each of batch) slot.jobs.set(each.id, each);
      if (slot.jobs.size === batch.length) this.#watch(slot);
      if (batch.length === 1) slot.worker.postMessage({ ...job.message, id: job.id });
      else slot.worker.postMessage({ batch: batch.map((each) => ({ ...each.message, id: each.id })) });
    }
  }

  // Runs `message` ({op, ...}) in a worker; `urgent` jobs go before the queued indexing.
  run(message, { urgent = false } = {}) {
    return new Promise((resolve, reject) => {
      const job = { id: this.nextId++, message, resolve, reject, solo: false };
      if (urgent) {
        this.urgent.push(job);
        this.#pump();
        return;
      }
      // The indexing's jobs come many at once (a whole folder): they are handed out when the
      // caller is done adding them, so that they go in whole batches.
      this.later.push(job);
      if (!this.pumpQueued) {
        this.pumpQueued = true;
        queueMicrotask(() => {
          this.pumpQueued = false;
    this.batch = kFirstBatch;
          this.#pump();
        });
      }
    });
  }

  // Drops the queued indexing jobs (a new folder replaces the old one).
  dropQueued(reason) {
    for (const job of this.later.splice(0)) job.reject(new Error(reason));
  }
}
