#pragma once
// The actor manager's reader of what the gameplay camera follows.
struct CameraSubjects;

// The controlled heroine (the party's player actor), her lock-on target and
// the first characters of the two arena bosses' hit groups.
void ReadActorCameraSubjects(CameraSubjects* out);
