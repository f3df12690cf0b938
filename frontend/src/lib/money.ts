// Money as the service computes it. An entry's value is (seconds × rate + 1800) / 3600 in
// whole cents, half a cent rounding up; the product of a long entry and a high rate passes
// 2^53, where a double would drop its last digits, so it is computed in BigInt.

/** An entry's value in cents for whole seconds at an hourly rate in cents. */
export function valueCents(seconds: number, rateCents: number): number {
  // BigInt division truncates toward zero, as the service's integer division does.
  return Number((BigInt(seconds) * BigInt(rateCents) + 1800n) / 3600n);
}
