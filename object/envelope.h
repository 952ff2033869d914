// Envelope records: the keys of one animated value and its behaviours before
// the first key and after the last. Scenes and objects (surface values,
// texture placement) both keep them; scene/ evaluates them
// (evaluateEnvelope). Key times are in seconds.
#pragma once

struct Key {
    float value;
    float time;
    int shape;  // 0 TCB, 1 Hermite, 2 Bezier, 3 linear, 4 stepped, 5 2-D Bezier
    float tension;
    float continuity;
    float bias;
    float param[4];
    Key* next;
    Key* prev;
};

// What evaluateEnvelope remembers between calls so that successive times step
// from the last span instead of searching from the first key. It is rebuilt
// whenever firstKey or keyCount change; zero-filled means "nothing yet".
//
// Evaluations of one envelope may run on several threads at once (two
// renderings of one scene): every field is read and written only through
// atomic operations (scene/envelope.cpp), `count` published last with
// release order, so a thread that finds the memo built for its keys also
// finds `last` and `ordered` as they were built. The span is only a starting
// point: a span another thread left is as good as one's own, since stepping
// from any key of the list lands on the key the plain search finds.
struct EnvelopeMemo {
    const Key* first;  // firstKey the memo was built for
    int count;         // keyCount it was built for
    const Key* last;   // last key of the list
    int ordered;       // key times finite and non-decreasing: stepping is exact
    const Key* span;   // key0 of the span found last
};

struct Envelope {
    Key* firstKey;
    int keyCount;
    int preBehavior;  // 0 reset, 1 constant, 2 repeat, 3 oscillate, 4 offset repeat, 5 linear
    int postBehavior;
    // Changed by evaluation only, through atomic operations; keys are never
    // changed while the envelope is evaluated.
    mutable EnvelopeMemo memo;
};
