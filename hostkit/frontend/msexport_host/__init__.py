"""The host kit's front command."""
