// The steady clock behind the plug-in's intervals: the GPU back-off, the flag
// cache and the statistics summaries. Wall-clock time is only shown (log
// lines), never measured against, so a clock change cannot stall or rush them.
#pragma once

// Seconds on the steady clock (the real one, or the one a test installed).
double steadySeconds();

// Whole seconds of steadySeconds(), the unit the intervals are counted in.
long long steadyWholeSeconds();

// Tests only: takes the time from `clock` from now on; null restores the
// steady clock.
void setSteadyClock(double (*clock)());
