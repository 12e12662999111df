#pragma once

// Prepares the operation that the card-field array describes (slot 8 holds its code):
// builds the card image, and on an encoder-service site the service task instead or as
// well. Run once per operation, before the first card is written.
void PreparaDatosTarjeta();
