#pragma once
// The score bookkeeping's block comes back from the placement state when a
// placement starts, so a restart or a continued save resumes the chapter's
// records.

// Copies the 1024 score bytes of the current play's placement state into the
// running score manager's block, clamped as a save's values are; nothing
// without either.
void LoadScoreBlock();
