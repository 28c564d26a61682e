// The writers of the realtime fan-out bench: one sales UPDATE per reseller,
// `concurrent` requests in flight at a time.
import { workerData } from 'node:worker_threads';
import { publish } from '../../tests/backend/realtime_helpers.mjs';

const { server, ids, round, concurrent } = workerData;
let next = 0;
const writer = async () => {
  while (next < ids.length) {
    const i = next++;
    await publish(server, 'cv_reseller_sales', 'UPDATE', { id: `sale-${round}-${i}`, reseller_id: ids[i], status: 'paid' });
  }
};
await Promise.all(Array.from({ length: concurrent }, writer));
