// Placeholder translation unit until the suite has sources.
