#pragma once

struct stat;

// Gives the file open at `to` what the file open at `from` (whose status is
// `original`) has of owners, rights and labels: its owner and group, its
// access ACL or none, its user.* extended attributes, and its permission
// bits. False when the system does not allow one of them; `to` is then
// half-made and to be thrown away.
bool TakeAttributes(int from, const struct stat& original, int to);
